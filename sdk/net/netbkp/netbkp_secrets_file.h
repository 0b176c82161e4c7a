// The rewrite of "/etc/rsyncd.secrets" shared by the secret writer and the
// secret remover.
#ifndef ORVA_NETBKP_SECRETS_FILE_H
#define ORVA_NETBKP_SECRETS_FILE_H

// Rewrites the secrets file: the lines of szDropName and szKeepName (byte
// names; either may be null) are dropped, and szNewLine (null: none) takes
// the place of the first line of szKeepName, or of szDropName when
// szKeepName has none, or is appended. 1 when a line was replaced, 0 when
// it was appended or nothing matched, -1 on failure (the file as it was).
int NetBkpSecretsRewrite(const char *szDropName, const char *szKeepName, const char *szNewLine);
// Mode 0640, owner uid 0 and group 25. 0 or -1 (logged).
int NetBkpSecretsResetMode(void);

#endif
