#include "orva/ea.h"

extern "C" int ORVAEACopyAt(int fdSrcDir, const char *szSrcName, const char *szSrc, int fdDstDir,
                            const char *szDstName, const char *szDst, int fMove, int withFolder, int srcType,
                            int dstType, int fFileIndex, int fMediaIndex)
{
    (void)fdSrcDir;
    (void)szSrcName;
    (void)fdDstDir;
    (void)szDstName;
    return ORVAEACopy(szSrc, szDst, fMove, withFolder, srcType, dstType, fFileIndex, fMediaIndex) < 0 ? -1 : 0;
}
