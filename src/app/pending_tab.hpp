#pragma once
// The pending tab: the current client's documents whose PDF has not been obtained.
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/data_service.hpp"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kivotos::app {

class App;

class PendingTab : public QWidget {
    Q_OBJECT
public:
    PendingTab(App& app, QWidget* parent);

    // Rebuilds the list (and forgets the selection).
    void fill(const std::optional<std::string>& client, const std::vector<PendingRow>& rows);
    void set_job_controls_enabled(bool enabled);

    std::vector<std::string> selected_marks() const;
    void run_pending_selected();
    void open_pending_link();
    void open_pending_month();

    QTreeWidget* list() const { return list_; }

private:
    QTreeWidgetItem* first_selected() const;

    App& app_;
    QTreeWidget* list_ = nullptr;
    QPushButton* run_selected_ = nullptr;
    std::map<const QTreeWidgetItem*, std::string> links_;
};

}  // namespace kivotos::app
