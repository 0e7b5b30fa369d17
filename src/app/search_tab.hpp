#pragma once
// The search tab: the current client's index searched offline, hits opened or exported.
#include <QAbstractTableModel>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/search_logic.hpp"
#include "invoice_index/index.hpp"
#include "invoice_index/index_table.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace kivotos::app {

class App;

// The result list's columns, in their order.
enum SearchColumn : int {
    COLUMN_DATE,
    COLUMN_AFM,
    COLUMN_NAME,
    COLUMN_TYPE,
    COLUMN_NUMBER,
    COLUMN_GROSS,
    COLUMN_PDF,
    COLUMN_MARK,
    SEARCH_COLUMNS  // how many
};

// The result rows, held compactly; whether a hit's PDF exists is tested when its row
// is first shown.
class SearchResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Lets `fill` put the new rows into the model's table (emptied first; its memory is
    // kept from one search to the next, which spares a large result most of its cost).
    // `fill` also gives the MARKs whose PDF was made from the structured e-invoice.
    void refill(const std::function<void(index::IndexTable&, MadeFromXml&)>& fill,
                std::filesystem::path client_dir);
    void clear();
    const index::IndexTable& rows() const { return rows_; }
    const MadeFromXml& made_from_xml() const { return made_from_xml_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    bool pdf_exists(std::size_t row) const;  // tested when first asked

    index::IndexTable rows_;
    std::filesystem::path client_dir_;
    MadeFromXml made_from_xml_;
    mutable std::vector<signed char> pdf_exists_;  // -1 not tested yet
};

class SearchTab : public QWidget {
    Q_OBJECT
public:
    SearchTab(App& app, QWidget* parent);

    // The result list stays tied to the client whose index produced it: another
    // client empties it.
    void client_changed(const std::optional<std::string>& client);
    void set_job_controls_enabled(bool enabled);

    void run_search();
    void clear_search();
    void open_search_hit();
    void open_search_link();
    void open_search_folder();
    void export_search();
    void build_index();

    QLineEdit* from_field() const { return from_; }
    QLineEdit* to_field() const { return to_; }
    QLineEdit* afm_field() const { return afm_; }
    QLineEdit* text_field() const { return text_; }
    QTreeView* results() const { return view_; }
    SearchResultModel* model() const { return model_; }
    QString count_text() const;

private:
    std::optional<index::IndexRow> selected_row() const;
    void clear_results();

    App& app_;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QLineEdit* afm_ = nullptr;
    QLineEdit* text_ = nullptr;
    QPushButton* build_ = nullptr;
    QLabel* count_ = nullptr;
    QTreeView* view_ = nullptr;
    SearchResultModel* model_ = nullptr;
    std::optional<std::string> results_client_;
    std::filesystem::path results_dir_;
};

}  // namespace kivotos::app
