/* A source that includes a header of a library above its own; the link-layer
 * check must refuse it in any library below the shares. */
#include "orva/share.h"
