#include "mydata/document_fields.hpp"
