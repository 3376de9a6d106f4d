#include <gtest/gtest.h>
#include "vm_harness.h"
