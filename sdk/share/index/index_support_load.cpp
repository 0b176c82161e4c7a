/*
 * Queries five switches in turn, but returns the file-index one alone.
 */
#include "index_internal.h"

extern "C" int ORVAIndexSupportLoad(void)
{
    ORVAIndexSupportPhoto();
    ORVAIndexSupportMediaService();
    ORVAIndexSupportVideo();
    ORVAIndexSupportPhotoPersonal();
    return ORVAIndexSupportFileIndex();
}
