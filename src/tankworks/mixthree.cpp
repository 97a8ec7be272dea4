// Module mixthree: junction of three water-line streams.
#include "families/combiner_module.h"

TANKWORKS_MODULE(tw::combiner_module<3>)
