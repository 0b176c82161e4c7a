/* A source that includes another library's private header; the link-layer
 * check must refuse it in any library but the base library. */
#include "../../sdk/base/list/list_internal.h"
