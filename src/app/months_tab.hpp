#pragma once
// The months tab: PDFs on disk and pending entries per issue month.
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "app/data_service.hpp"

class QTreeWidget;

namespace kivotos::app {

class App;

struct MonthRow {
    std::string month;
    long pdfs = 0;
    long pending = 0;
};

// The month folder of a pending entry's date by the worker's month rule; "?" for an
// undated entry, which has no month folder.
std::string pending_month_key(std::string_view date);

// The union of folders with PDFs and months of pending entries ("?" when undated),
// newest first (descending text order).
std::vector<MonthRow> month_rows(const CountTriple& counts, const std::vector<PendingRow>& pending);

class MonthsTab : public QWidget {
    Q_OBJECT
public:
    MonthsTab(App& app, QWidget* parent);

    void fill(const std::optional<std::string>& client, const CountTriple& counts,
              const std::vector<PendingRow>& pending);
    void open_month_folder();
    QTreeWidget* list() const { return list_; }

private:
    App& app_;
    QTreeWidget* list_ = nullptr;
};

}  // namespace kivotos::app
