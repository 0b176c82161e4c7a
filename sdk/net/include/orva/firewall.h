/* Firewall service records: retiring a named system service from the rule
 * sections of the files under "/etc/firewall/". */
#ifndef ORVA_FIREWALL_H
#define ORVA_FIREWALL_H

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_FIREWALL_DIR "/etc/firewall"

/* Removes szServName from every rule of every file of the folder; a rule left
 * with no service goes as a whole. The folder is held by an exclusive flock
 * on the folder itself during the walk (retried every 50 ms for 5 s; busy:
 * 0x0400). 0, or -1 (an empty or unlistable folder, or the first file that
 * fails: files before it stay changed). */
int ORVAFirewallServRemoveRec(const char *szServName);
/* The same for one file. 0 or -1. */
int FirewallIServRemoveFromFile(const char *szServName, const char *szPath);
/* The "SYS:" service list szPorts without szServName, as a new heap text the
 * caller frees; *pfFound 1 when the name was listed, *pfEmpty 1 when no name
 * is left. Null for a value that is not a service list or on failure. */
char *FirewallIServRemoveFromPorts(const char *szServName, const char *szPorts, int *pfEmpty, int *pfFound);

#ifdef __cplusplus
}
#endif

#endif
