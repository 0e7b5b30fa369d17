#pragma once
// The period tab: a download (with report) or a report alone over a date range.
#include <QWidget>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kivotos::app {

class App;

// The period worker's options; nothing with the error text when the dates are refused.
struct PeriodRequest {
    std::vector<std::string> options;
    std::string error;
};
PeriodRequest period_options(const std::string& client, const std::string& from_text,
                             const std::string& to_text, bool skip_existing, bool report_only);

// First day of the month of `today` and `today`, as dd/mm/yyyy.
std::pair<std::string, std::string> default_period_fields(std::chrono::system_clock::time_point now);

class PeriodTab : public QWidget {
    Q_OBJECT
public:
    PeriodTab(App& app, QWidget* parent,
              std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

    void set_run_enabled(bool enabled);
    void set_stop_enabled(bool enabled);
    void run_period(bool report_only);

    QLineEdit* from_field() const { return from_; }
    QLineEdit* to_field() const { return to_; }

private:
    App& app_;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QCheckBox* skip_ = nullptr;
    QPushButton* run_ = nullptr;
    QPushButton* report_ = nullptr;
    QPushButton* stop_ = nullptr;
};

}  // namespace kivotos::app
