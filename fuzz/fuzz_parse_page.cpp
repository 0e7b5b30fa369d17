#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/output.hpp"
#include "mydata/mydata_client.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kivotos::set_line_sink([](std::string_view) {});  // the warning line is not the point here
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto page = kivotos::mydata::parse_page(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& doc : page.docs) kivotos::mydata::find_field(doc.element, "issuedate");
    return 0;
}
