// This program links the share library only through the copy library and
// never names the walk of the domain users in use: the user enumeration's
// kind bit 4 must still read the share database here, not fail as in a
// program without the share library.
#include <string>

#include "orva/user.h"
#include "share/share_test_util.h"

TEST(DomainUsedLinked, KindBitFourReadsTheWriteLists)
{
    sharetest::SetUpShares("[global]\n\tsecurity=ads\n\trealm=EXAMPLE.TEST\n\tworkgroup=EXAMPLE\n[a]\n\tpath=/volume1/a\n\tguest ok=no\n\twriteable=no\n"
                           "\twrite list=EXAMPLE\\zed,alice\n");
    OLIBSZLIST *pList = OLIBCSzListAlloc(512);
    ASSERT_NE(pList, nullptr);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAUserEnum(&pList, ORVA_USER_ENUM_DOMAIN_USED), 1) << std::hex << OLIBCErrGet();
    EXPECT_EQ(pList->nItem, 1);
    EXPECT_STREQ(OLIBCSzListGet(pList, 0), "EXAMPLE\\zed");
    OLIBCSzListFree(pList);
}
