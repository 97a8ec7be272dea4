// Module mixfour: junction of four water-line streams.
#include "families/combiner_module.h"

TANKWORKS_MODULE(tw::combiner_module<4>)
