// Module combiner: junction of two water-line streams.
#include "common/combiner_module.h"

TANKWORKS_MODULE(tw::combiner_module<2>)
