/* The domain join: switching between workgroup and domain membership. It
 * runs service control and writes the administrators' groups into smb.conf,
 * so it stands in the account-changes library above the shares; the join
 * methods and the domain settings it calls are orva/domain.h's. */
#ifndef ORVA_DOMAIN_JOIN_H
#define ORVA_DOMAIN_JOIN_H

#include "orva/domain.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Switches between workgroup and domain membership (see ORVAWINJOININFO);
 * the caller's request is not changed. The request's texts are checked
 * before anything is backed up: a control character, or a leading "-" in
 * the name, account, realm, workgroup or a password-server entry, and a
 * workgroup breaking the workgroup name rule, are refused. On a failed
 * domain join the nsswitch lines and "/etc/krb5.conf" stay as the attempt
 * left them. 0, or -1 ("/var/log/winlock.state" tells why). */
int ORVAWinJoin1(const ORVAWINJOININFO *pInfo);
/* Starts (1) or stops (else) SMB through service control: 1 when the
 * service control reports SMB back, else -1. */
int OrvaWinNetwork(int fStart);
/* "domainjoined" of "/etc/orvainfo.conf" to "yes" (then the domain
 * administrators' groups into smb.conf) or "no". 0 or -1. */
int ORVAWinDomainJoinedSet(int fJoined);

#ifdef __cplusplus
}
#endif

#endif
