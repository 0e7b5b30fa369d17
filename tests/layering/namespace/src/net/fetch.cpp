#include "net/guarded_fetch.hpp"

// Written for the PDF floor, but it lives in net/.
namespace kivotos::pdf {

int fetch();

}  // namespace kivotos::pdf
