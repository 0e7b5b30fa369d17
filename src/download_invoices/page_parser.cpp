// Reading one RequestDocs answer into documents and a continuation token.
#include <atomic>
#include <chrono>
#include <cstring>

#include "common/output.hpp"
#include "download_invoices/mydata_client.hpp"

namespace kivotos::download {

namespace {

constexpr std::string_view WCF_NAMESPACE = "http://schemas.microsoft.com/2003/10/Serialization/";

bool local_is(pugi::xml_node node, std::string_view lower_name) {
    std::string_view local = local_tag(node);
    if (local.size() != lower_name.size()) return false;
    for (std::size_t i = 0; i < local.size(); ++i) {
        char c = local[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_name[i]) return false;
    }
    return true;
}

// "unknown_" + milliseconds since 1970, never the same twice in a process, so that two
// documents without MARK in one page do not share a name.
std::string unknown_mark() {
    static std::atomic<long long> last{0};
    long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    long long previous = last.load();
    long long chosen;
    do {
        chosen = now > previous ? now : previous + 1;
    } while (!last.compare_exchange_weak(previous, chosen));
    return "unknown_" + std::to_string(chosen);
}

bool load(pugi::xml_document& doc, std::string_view body) {
    pugi::xml_parse_result result = doc.load_buffer(body.data(), body.size(), pugi::parse_default);
    if (!result) {
        log(std::string("  Warning: could not parse XML (") + result.description() + " at offset " +
            std::to_string(result.offset) + ").");
        return false;
    }
    return true;
}

// The namespace the element is in, looking up its prefix's declaration.
std::string_view namespace_of(pugi::xml_node element) {
    std::string_view name = element.name();
    auto colon = name.find(':');
    std::string attribute = colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
    for (pugi::xml_node node = element; node; node = node.parent()) {
        if (pugi::xml_attribute a = node.attribute(attribute.c_str())) return a.value();
    }
    return {};
}

// myDATA can answer with the page as escaped text inside a WCF <string> element.
bool is_wcf_wrapper(pugi::xml_node root) {
    return root && local_is(root, "string") && namespace_of(root) == WCF_NAMESPACE && !root.find_child([](pugi::xml_node n) {
        return n.type() == pugi::node_element;
    });
}

}  // namespace

ParsedPage parse_page(std::string_view body) {
    ParsedPage page;
    page.doc = std::make_shared<pugi::xml_document>();
    if (!load(*page.doc, body)) return page;
    pugi::xml_node root = page.doc->document_element();
    if (is_wcf_wrapper(root)) {
        std::string inner = root.child_value();
        auto unwrapped = std::make_shared<pugi::xml_document>();
        if (!load(*unwrapped, inner)) return page;
        page.doc = unwrapped;
        root = page.doc->document_element();
    }

    pugi::xml_node token;
    // Every element in document order, the root included, without recursion.
    for (pugi::xml_node node = page.doc->first_child(); node;) {
        if (node.type() == pugi::node_element) {
            if (local_is(node, "invoice")) {
                ParsedDoc doc;
                doc.element = node;
                pugi::xml_node mark = find_field(node, "invoicemark");
                if (!mark) mark = find_field(node, "mark");
                doc.mark = pdf::field_text(mark);
                if (doc.mark.empty()) doc.mark = unknown_mark();
                doc.issue_date = pdf::field_text(find_field(node, "issuedate"));
                page.docs.push_back(std::move(doc));
            } else if (!token && local_is(node, "continuationtoken")) {
                token = node;
            }
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling()) node = node.parent();
        if (node) node = node.next_sibling();
    }

    if (token) {
        // Keys that are blank after trimming would repeat the first page forever.
        std::string partition = pdf::field_text(find_field(token, "nextpartitionkey"));
        std::string row = pdf::field_text(find_field(token, "nextrowkey"));
        if (!partition.empty() && !row.empty()) page.token = ContinuationToken{partition, row};
    }
    return page;
}

}  // namespace kivotos::download
