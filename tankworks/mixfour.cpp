// Module mixfour: junction of four water-line streams.
#include "common/combiner_module.h"

TANKWORKS_MODULE(tw::combiner_module<4>)
