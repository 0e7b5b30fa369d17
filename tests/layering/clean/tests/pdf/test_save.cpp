#include "net/fetch_test_support.hpp"
#include "pdf/save.hpp"
#include "support/temp_dir.hpp"
