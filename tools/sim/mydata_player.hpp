#pragma once
#include <map>
#include <string>

#include "scenario.hpp"

namespace kivotos::sim {

// The answer of the myDATA player to one RequestDocs request (headers by lower-case name).
Answer play_mydata(const Mydata& mydata, const std::multimap<std::string, std::string>& params,
                   const std::map<std::string, std::string>& lower_headers);

}  // namespace kivotos::sim
