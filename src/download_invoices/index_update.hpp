#pragma once
// The client's index rows of a pass or a period, and their merge into ΕΥΡΕΤΗΡΙΟ.csv.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "invoice_index/index.hpp"

namespace kivotos::download {

// The index row of an expense document (kind ΕΞΟΔΑ: the party is the issuer, the
// business that invoiced the client). An empty `mark` takes the text of `mark`, else of
// `invoicemark`, from the element.
index::IndexRow index_row_from_doc(pugi::xml_node doc, std::string_view mark = {});

// Merges rows into the client's ΕΥΡΕΤΗΡΙΟ.csv and logs the outcome; never throws.
// `base_dir` is the client's base folder (client_base_dir), `client_name` as in the
// registry. Whether the index now holds the rows (a failure is logged as a warning).
bool update_index(const std::filesystem::path& base_dir, const std::string& client_name,
                  const std::vector<index::IndexRow>& rows,
                  const std::function<void(std::string_view)>& log_fn = {});

}  // namespace kivotos::download
