#include "app/terms.hpp"

#include <QCloseEvent>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fstream>
#include <system_error>

#include "app/app_constants.hpp"
#include "app/app_icon.hpp"
#include "app/qt_strings.hpp"
#include "app/startup_files.hpp"
#include "common/atomic_file.hpp"
#include "common/dates.hpp"

namespace kivotos::app {
namespace fs = std::filesystem;

namespace {

QString terms_title() {
    return qs(APP_NAME) + QStringLiteral(" — Όροι χρήσης");
}

QPlainTextEdit* terms_area(QWidget* parent) {
    auto* area = new QPlainTextEdit(parent);
    area->setReadOnly(true);
    area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    area->setFont(terms_font());
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setPlainText(QString::fromStdString(disclaimer_text()));
    area->setAccessibleName(QStringLiteral("Όροι χρήσης"));
    return area;
}

// The close box and Escape do nothing: the dialog is left only through its buttons.
class TermsDialog : public QDialog {
public:
    explicit TermsDialog(QWidget* parent) : QDialog(parent) {}

protected:
    // Ignoring the event keeps the dialog open until leave() has set the flag.
    void closeEvent(QCloseEvent* event) override {
        if (!leaving_) event->ignore();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // QDialog would answer Escape with reject(). Other keys are passed on, so Enter still
        // presses the default button.
        if (event->key() == Qt::Key_Escape) return;
        QDialog::keyPressEvent(event);
    }

public:
    void leave(int result) {
        leaving_ = true;
        done(result);
    }

private:
    bool leaving_ = false;
};

}  // namespace

// Takes the system's fixed-width font two sizes smaller, but not below 7: 10 becomes 8, and 8
// becomes 7. A font defined in pixels reports a point size of -1, so the size is read and set in
// whichever unit the font uses.
QFont terms_font() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const int size = font.pointSize() > 0 ? font.pointSize() : font.pixelSize();
    const int smaller = std::max(7, std::abs(size) - 2);
    if (font.pointSize() > 0)
        font.setPointSize(smaller);
    else
        font.setPixelSize(smaller);
    return font;
}

bool terms_already_accepted(const fs::path& accept_file) {
    // A record that cannot be read (or only in part) counts as no acceptance: the terms
    // are shown again.
    const auto text = read_file(accept_file);
    return text && text->find("v" + std::string(APP_VERSION)) != std::string::npos;
}

bool record_acceptance(const fs::path& accept_file, const std::string& local_iso_time) {
    std::error_code ec;
    fs::create_directories(accept_file.parent_path(), ec);
    // Appending keeps the lines of earlier acceptances.
    std::ofstream out(accept_file, std::ios::binary | std::ios::app);
    if (!out) return false;
    out << "accepted v" << APP_VERSION << " at " << local_iso_time << "\n";
    // Closing flushes the buffer, so a failed write shows in the stream's state only after it.
    out.close();
    return static_cast<bool>(out);
}

bool show_disclaimer_once(const fs::path& accept_file, const fs::path& resource_dir) {
    if (terms_already_accepted(accept_file)) return true;
    TermsDialog dialog(nullptr);
    set_app_icon(&dialog, resource_dir);
    dialog.setObjectName(QStringLiteral("terms_dialog"));
    dialog.setWindowTitle(terms_title());
    dialog.setFixedSize(640, 600);
    dialog.setModal(true);

    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* frame = new QVBoxLayout;
    frame->setContentsMargins(14, 14, 14, 14);
    frame->addWidget(terms_area(&dialog));
    layout->addLayout(frame, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(14, 0, 14, 12);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* quit = new QPushButton(QStringLiteral("Έξοδος"), &dialog);
    auto* accept = new QPushButton(QStringLiteral("✔ Αποδέχομαι - Συνέχεια"), &dialog);
    quit->setObjectName(QStringLiteral("terms_quit"));
    accept->setObjectName(QStringLiteral("terms_accept"));
    accept->setDefault(true);
    buttons->addWidget(quit);
    buttons->addWidget(accept);
    layout->addLayout(buttons);

    bool accepted = false;
    // Capturing locals by reference works because exec() below does not return before the dialog
    // is left.
    QObject::connect(accept, &QPushButton::clicked, &dialog, [&] {
        // A record that cannot be written still lets this start go on.
        record_acceptance(accept_file, local_iso_seconds());
        accepted = true;
        dialog.leave(QDialog::Accepted);
    });
    QObject::connect(quit, &QPushButton::clicked, &dialog, [&] { dialog.leave(QDialog::Rejected); });
    accept->setFocus();
    dialog.exec();
    // Stays false unless the accept button was pressed.
    return accepted;
}

// Returns at once, without waiting for the window. The viewer deletes itself when closed, so the
// returned pointer must not be used after that.
QWidget* show_terms(QWidget* parent) {
    // A tool window stays above its parent and has no task-bar entry of its own.
    auto* viewer = new QWidget(parent, Qt::Tool);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setObjectName(QStringLiteral("terms_viewer"));
    viewer->setWindowTitle(terms_title());
    viewer->resize(640, 560);
    auto* layout = new QVBoxLayout(viewer);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->setSpacing(12);
    layout->addWidget(terms_area(viewer), 1);
    auto* close = new QPushButton(QStringLiteral("Κλείσιμο"), viewer);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    QObject::connect(close, &QPushButton::clicked, viewer, &QWidget::close);
    viewer->show();
    return viewer;
}

}  // namespace kivotos::app
