// Module combiner: junction of two water-line streams.
#include "families/combiner_module.h"

TANKWORKS_MODULE(tw::combiner_module<2>)
