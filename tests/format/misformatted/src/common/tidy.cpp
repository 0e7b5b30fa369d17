#include <string>

namespace kivotos {

int f(int a) {
    return a;
}

}  // namespace kivotos
