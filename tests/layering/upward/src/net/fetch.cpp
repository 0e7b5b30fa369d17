#include "common/strings.hpp"
#include "pdf/save_pdf.hpp"
