#include "common/strings.hpp"
