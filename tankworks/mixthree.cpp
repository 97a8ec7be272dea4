// Module mixthree: junction of three water-line streams.
#include "common/combiner_module.h"

TANKWORKS_MODULE(tw::combiner_module<3>)
