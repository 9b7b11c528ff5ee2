// QtDialogPrint: prints one page through Qt 6's own print dialog, driving it as a user would, so
// that end-to-end tests can check what a standard Qt application sends to a queue whose PPD carries
// the options for standard print dialogs.
//
// Usage:
//   quill_qt_dialog_print --printer QUEUE [--choose "Option label=Choice label"]...
//                         [--billing TEXT]
//
//   --printer QUEUE  the queue to pick in the dialog's printer list (its CUPS name)
//   --choose L=C     pick the choice labelled C of the option labelled L, as the dialogs show them
//                    (mnemonic '&' and a trailing colon do not count, nor does case). The option is
//                    looked for in the printer's Properties dialog first (its Advanced tab holds
//                    the PPD options, one combo box per option, grouped by PPD group), then in the
//                    print dialog itself (its "Options >>" pane: "Double Sided Printing", "Color
//                    Mode", ..., groups of radio buttons chosen by the button's text).
//   --billing TEXT   fill "Billing information" on the Properties dialog's Job Options tab (sent as
//                    job-billing)
//
// It finds the spooler as every CUPS client does (CUPS_SERVER=127.0.0.1:PORT for a private cupsd)
// and needs Qt's CUPS print support plugin (libqt6printsupport6). Both the offscreen platform and
// xcb under Xvfb show the CUPS queues and the Properties button; with neither QT_QPA_PLATFORM nor
// DISPLAY set it picks offscreen itself. Qt's own notes on stderr are dropped unless
// QUILL_DIALOG_VERBOSE is set.
//
// Exit status: 0 once the page has been handed to the spooler; 1 with one line on stderr naming
// what was not found or what failed (a queue missing from the list, an option in neither dialog, a
// choice the option does not offer, a dialog that refused OK, a job Qt could not start, a step that
// timed out); 2 for a bad command line.
//
// How it works: QPrintDialog::exec() runs modally; a QTimer, which the dialogs' nested event loops
// keep serving, steps through the phases below. Anything that opens or closes a modal dialog (the
// Properties button, OK, Print) is clicked through a queued call so that no tick ever blocks.
// Qt's dialog classes behind QPrintDialog (the printer widget, the properties dialog, the CUPS job
// widget) are private and change between Qt versions, so nothing here names them: widgets are found
// by walking the tree from the dialog and matching what a user reads. An option's control is the
// buddy of the label that names it or, where Qt sets no buddy (the Advanced tab builds its rows
// with QFormLayout::addRow(QLabel*, QWidget*)), the field beside the label in its form or grid
// layout. Object names are used only as a fallback where Qt's .ui files give them ("printers",
// "properties", "jobBillingLineEdit"). A control on a tab that is not showing is brought forward by
// selecting its tab, and the print dialog's collapsed options pane is opened with its own button.
//
// What Qt sends: each Advanced-tab option whose choice differs from the PPD default, as KEY=CHOICE.
// Qt shows a PPD option only when it has more than one choice and offers no text entry, so a custom
// choice arrives as KEY=Custom (no value), and only when libcups added a "Custom" choice to the
// option, which it does for a *CustomKEY line outside the option's OpenUI/CloseUI block.

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int kTickMs = 100;
constexpr qint64 kPrinterWaitMs = 20000;  // Qt lists the queues when the dialog opens; allow slack
constexpr qint64 kDialogWaitMs = 10000;   // for a dialog to open or close after a click
constexpr qint64 kOverallWaitMs = 90000;  // the whole run, whatever phase hangs

struct ChoiceRequest {
  QString option;  // label of the option as shown
  QString choice;  // label of the choice as shown
};

struct Arguments {
  QString printer;
  std::vector<ChoiceRequest> choices;
  std::optional<QString> billing;
};

void PrintLine(const QString& text) {
  std::fprintf(stderr, "quill_qt_dialog_print: %s\n", qPrintable(text));
}

// Reads the command line; nullopt, with the reason in *error, when it is not usable.
std::optional<Arguments> ParseArguments(int argc, char** argv, QString* error) {
  Arguments parsed;
  for (int i = 1; i < argc; ++i) {
    const QString flag = QString::fromLocal8Bit(argv[i]);
    if (i + 1 >= argc) {
      *error = flag + " needs a value";
      return std::nullopt;
    }
    const QString value = QString::fromLocal8Bit(argv[++i]);
    if (flag == "--printer") {
      parsed.printer = value;
    } else if (flag == "--billing") {
      parsed.billing = value;
    } else if (flag == "--choose") {
      const qsizetype equals = value.indexOf('=');
      if (equals <= 0) {
        *error = "--choose wants \"Option label=Choice label\", got \"" + value + "\"";
        return std::nullopt;
      }
      parsed.choices.push_back({value.left(equals).trimmed(), value.mid(equals + 1).trimmed()});
    } else {
      *error = "unknown argument " + flag;
      return std::nullopt;
    }
  }
  if (parsed.printer.isEmpty()) {
    *error = "--printer QUEUE is required";
    return std::nullopt;
  }
  return parsed;
}

// How labels are compared: no mnemonic ampersand ("&&" is a literal one), no trailing colon,
// spaces collapsed, any case.
QString Normalized(const QString& text) {
  QString plain;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') plain += text[++i];
      continue;
    }
    plain += text[i];
  }
  plain = plain.simplified();
  while (plain.endsWith(':')) plain.chop(1);
  return plain.trimmed().toCaseFolded();
}

// The widget in the cell after `label` in a form or grid layout at or below `layout`; null if the
// label is in none.
QWidget* FieldBeside(QLayout* layout, QWidget* label) {
  if (auto* form = qobject_cast<QFormLayout*>(layout)) {
    int row = -1;
    QFormLayout::ItemRole role = QFormLayout::LabelRole;
    form->getWidgetPosition(label, &row, &role);
    if (row >= 0 && role == QFormLayout::LabelRole) {
      QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
      return field != nullptr ? field->widget() : nullptr;
    }
  }
  if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
    const int index = grid->indexOf(label);
    if (index >= 0) {
      int row = 0, column = 0, row_span = 0, column_span = 0;
      grid->getItemPosition(index, &row, &column, &row_span, &column_span);
      QLayoutItem* field = grid->itemAtPosition(row, column + column_span);
      return field != nullptr ? field->widget() : nullptr;
    }
  }
  for (int i = 0; i < layout->count(); ++i) {
    if (QLayout* inner = layout->itemAt(i)->layout()) {
      if (QWidget* found = FieldBeside(inner, label)) return found;
    }
  }
  return nullptr;
}

// The control a label names: its buddy, else the field beside it; null when neither exists.
QWidget* FieldOf(QLabel* label) {
  if (label->buddy() != nullptr) return label->buddy();
  QWidget* parent = label->parentWidget();
  if (parent == nullptr || parent->layout() == nullptr) return nullptr;
  return FieldBeside(parent->layout(), label);
}

// Qt's Advanced tab puts each combo box in a small widget beside a conflict-warning label.
QWidget* ControlIn(QWidget* field) {
  if (qobject_cast<QComboBox*>(field) || qobject_cast<QLineEdit*>(field) ||
      qobject_cast<QAbstractButton*>(field) || qobject_cast<QAbstractSpinBox*>(field)) {
    return field;
  }
  if (auto* combo = field->findChild<QComboBox*>()) return combo;
  if (auto* edit = field->findChild<QLineEdit*>()) return edit;
  return field;
}

// The print dialog's options pane is a hidden widget directly in the dialog until "Options >>"
// shows it; a tab page is hidden while another tab is current. Any other hidden ancestor (a row Qt
// hides because the printer lacks it) makes the widget one a user cannot reach.
bool Reachable(QWidget* widget, QWidget* root) {
  for (QWidget* w = widget; w != nullptr && w != root; w = w->parentWidget()) {
    if (!w->isHidden()) continue;
    const bool tab_page = qobject_cast<QStackedWidget*>(w->parentWidget()) != nullptr;
    const bool dialog_pane = w->parentWidget() == root;
    if (!tab_page && !dialog_pane) return false;
  }
  return true;
}

// Finds the control of the option labelled `option` under root: a label's field, a group box of
// radio buttons titled so, or a check box with that text. Null when none is reachable.
QWidget* FindOption(QWidget* root, const QString& option) {
  const QString wanted = Normalized(option);
  for (QLabel* label : root->findChildren<QLabel*>()) {
    if (Normalized(label->text()) != wanted || !Reachable(label, root)) continue;
    if (QWidget* field = FieldOf(label)) return ControlIn(field);
  }
  for (QGroupBox* group : root->findChildren<QGroupBox*>()) {
    if (Normalized(group->title()) == wanted && Reachable(group, root) &&
        !group->findChildren<QRadioButton*>().isEmpty()) {
      return group;
    }
  }
  for (QCheckBox* box : root->findChildren<QCheckBox*>()) {
    if (Normalized(box->text()) == wanted && Reachable(box, root)) return box;
  }
  return nullptr;
}

QStringList ComboTexts(const QComboBox* combo) {
  QStringList texts;
  for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  return texts;
}

QMessageBox* VisibleMessageBox() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

// Clicks without blocking the tick: the slot behind the button may run a modal dialog.
void ClickLater(QAbstractButton* button) {
  QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}

// Steps through the dialogs from a timer: printer, Properties (options, billing, OK), the print
// dialog's own options, Print. error() is empty until a step fails; a failure rejects the dialogs.
class DialogDriver {
 public:
  DialogDriver(QPrintDialog& dialog, Arguments arguments)
      : dialog_(dialog), arguments_(std::move(arguments)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  }

  void Start() {
    overall_.start();
    phase_clock_.start();
    timer_.start(kTickMs);
  }

  const QString& error() const { return error_; }

 private:
  enum class Phase {
    kWaitDialog,
    kSelectPrinter,
    kOpenProperties,
    kWaitProperties,
    kSetProperties,
    kWaitPropertiesClosed,
    kSetDialogOptions,
    kWaitPrintClosed,
    kDone,
  };

  void Advance(Phase next) {
    phase_ = next;
    phase_clock_.restart();
  }

  bool PhaseTimedOut(qint64 limit) const { return phase_clock_.elapsed() > limit; }

  void Tick() {
    if (overall_.elapsed() > kOverallWaitMs) {
      Fail(
          QString("gave up after %1 s without getting the job printed").arg(kOverallWaitMs / 1000));
      return;
    }
    switch (phase_) {
      case Phase::kWaitDialog:
        if (dialog_.isVisible()) {
          Advance(Phase::kSelectPrinter);
        } else if (PhaseTimedOut(kDialogWaitMs)) {
          Fail("the print dialog did not open");
        }
        return;
      case Phase::kSelectPrinter:
        return SelectPrinter();
      case Phase::kOpenProperties:
        return OpenProperties();
      case Phase::kWaitProperties:
        return WaitForProperties();
      case Phase::kSetProperties:
        return SetProperties();
      case Phase::kWaitPropertiesClosed:
        return WaitForPropertiesClosed();
      case Phase::kSetDialogOptions:
        return SetDialogOptionsAndPrint();
      case Phase::kWaitPrintClosed:
        return WaitForPrintClosed();
      case Phase::kDone:
        timer_.stop();
        return;
    }
  }

  void SelectPrinter() {
    QComboBox* printers = dialog_.findChild<QComboBox*>("printers");
    if (printers == nullptr) {
      for (QLabel* label : dialog_.findChildren<QLabel*>()) {
        if (Normalized(label->text()) == "name") {
          printers = qobject_cast<QComboBox*>(FieldOf(label));
        }
      }
    }
    if (printers == nullptr) {
      return Fail("the print dialog has no printer list (no 'Name' combo box)");
    }
    const int index = printers->findText(arguments_.printer, Qt::MatchExactly);
    if (index < 0) {
      if (PhaseTimedOut(kPrinterWaitMs)) {
        Fail(
            QString(
                "queue '%1' is not in the print dialog's printer list (listed: %2; CUPS_SERVER=%3)")
                .arg(arguments_.printer,
                     ComboTexts(printers).filter(QRegularExpression(".")).join(", "),
                     qEnvironmentVariable("CUPS_SERVER", "unset")));
      }
      return;
    }
    printers->setCurrentIndex(index);
    const bool needs_properties = !arguments_.choices.empty() || arguments_.billing.has_value();
    Advance(needs_properties ? Phase::kOpenProperties : Phase::kSetDialogOptions);
  }

  QPushButton* PropertiesButton() const {
    if (auto* button = dialog_.findChild<QPushButton*>("properties")) return button;
    for (QPushButton* button : dialog_.findChildren<QPushButton*>()) {
      if (Normalized(button->text()) == "properties") return button;
    }
    return nullptr;
  }

  void OpenProperties() {
    QPushButton* button = PropertiesButton();
    if (button == nullptr) return Fail("the print dialog has no Properties button");
    if (!button->isEnabled()) {
      if (PhaseTimedOut(kDialogWaitMs)) {
        Fail("the Properties button stays greyed out for queue '" + arguments_.printer +
             "' (Qt found no PPD for it)");
      }
      return;
    }
    ClickLater(button);
    Advance(Phase::kWaitProperties);
  }

  // The properties dialog: a visible dialog other than the print dialog that has tabs.
  QDialog* FindProperties() const {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* candidate = qobject_cast<QDialog*>(top);
      if (candidate != nullptr && candidate != &dialog_ && candidate->isVisible() &&
          qobject_cast<QMessageBox*>(candidate) == nullptr &&
          candidate->findChild<QTabWidget*>() != nullptr) {
        return candidate;
      }
    }
    return nullptr;
  }

  void WaitForProperties() {
    properties_ = FindProperties();
    if (properties_ != nullptr) return Advance(Phase::kSetProperties);
    if (PhaseTimedOut(kDialogWaitMs)) Fail("the printer Properties dialog did not open");
  }

  void SetProperties() {
    for (const ChoiceRequest& request : arguments_.choices) {
      QWidget* control = FindOption(properties_, request.option);
      if (control == nullptr) {
        left_for_dialog_.push_back(request);
        continue;
      }
      if (!Choose(properties_, control, request)) return;
    }
    if (arguments_.billing) {
      auto* billing = qobject_cast<QLineEdit*>(FindOption(properties_, "Billing information"));
      if (billing == nullptr) billing = properties_->findChild<QLineEdit*>("jobBillingLineEdit");
      if (billing == nullptr) {
        return Fail("no 'Billing information' field on the Properties dialog's Job Options tab");
      }
      ShowTabOf(properties_, billing);
      billing->setFocus();
      billing->setText(*arguments_.billing);
    }
    auto* buttons = properties_->findChild<QDialogButtonBox*>();
    QPushButton* ok = buttons != nullptr ? buttons->button(QDialogButtonBox::Ok) : nullptr;
    if (ok == nullptr) return Fail("the printer Properties dialog has no OK button");
    ClickLater(ok);
    Advance(Phase::kWaitPropertiesClosed);
  }

  void WaitForPropertiesClosed() {
    if (QMessageBox* box = VisibleMessageBox()) {
      return Fail("the printer Properties dialog refused OK: " + box->windowTitle() + ": " +
                  box->text());
    }
    if (!properties_->isVisible()) return Advance(Phase::kSetDialogOptions);
    if (PhaseTimedOut(kDialogWaitMs)) Fail("the printer Properties dialog stayed open after OK");
  }

  void SetDialogOptionsAndPrint() {
    for (const ChoiceRequest& request : left_for_dialog_) {
      QWidget* control = FindOption(&dialog_, request.option);
      if (control == nullptr) {
        return Fail("no option labelled '" + request.option +
                    "' in the print dialog or on any tab of its printer Properties dialog");
      }
      if (!Choose(&dialog_, control, request)) return;
    }
    auto* buttons = dialog_.findChild<QDialogButtonBox*>();
    QPushButton* print = buttons != nullptr ? buttons->button(QDialogButtonBox::Ok) : nullptr;
    if (print == nullptr || !print->isEnabled()) {
      return Fail("the print dialog has no usable Print button");
    }
    ClickLater(print);
    Advance(Phase::kWaitPrintClosed);
  }

  void WaitForPrintClosed() {
    if (QMessageBox* box = VisibleMessageBox()) {
      return Fail("the print dialog refused Print: " + box->windowTitle() + ": " + box->text());
    }
    if (!dialog_.isVisible()) return Advance(Phase::kDone);
    if (PhaseTimedOut(kDialogWaitMs)) Fail("the print dialog stayed open after Print");
  }

  // Brings forward every tab (and the print dialog's collapsed options pane) that hides widget.
  void ShowTabOf(QWidget* root, QWidget* widget) {
    for (QWidget* w = widget; w != nullptr && w != root; w = w->parentWidget()) {
      if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget())) {
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
          tabs->setCurrentWidget(w);
        } else {
          stack->setCurrentWidget(w);
        }
      } else if (w->parentWidget() == root && w->isHidden()) {
        OpenOptionsPane(root);
      }
    }
  }

  // The print dialog's "Options >>" button toggles its hidden pane; it runs no modal dialog.
  static void OpenOptionsPane(QWidget* root) {
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
      if (Normalized(button->text()).startsWith("options")) {
        button->click();
        return;
      }
    }
  }

  // Sets one option; false (after Fail) when the control is greyed out or lacks the choice.
  bool Choose(QWidget* root, QWidget* control, const ChoiceRequest& request) {
    ShowTabOf(root, control);
    if (!control->isEnabled()) {
      Fail("option '" + request.option + "' is greyed out");
      return false;
    }
    const QString wanted = Normalized(request.choice);
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
      for (int i = 0; i < combo->count(); ++i) {
        if (Normalized(combo->itemText(i)) == wanted) {
          combo->setFocus();
          combo->setCurrentIndex(i);
          return true;
        }
      }
      Fail("option '" + request.option + "' has no choice labelled '" + request.choice +
           "' (it offers: " + ComboTexts(combo).join(", ") + ")");
      return false;
    }
    if (qobject_cast<QGroupBox*>(control) != nullptr) {
      QStringList offered;
      for (QRadioButton* radio : control->findChildren<QRadioButton*>()) {
        if (radio->isHidden()) continue;
        if (Normalized(radio->text()) == wanted) {
          if (!radio->isEnabled()) {
            Fail("choice '" + request.choice + "' of option '" + request.option +
                 "' is greyed out");
            return false;
          }
          if (!radio->isChecked()) radio->click();
          return true;
        }
        offered << radio->text();
      }
      Fail("option '" + request.option + "' has no choice labelled '" + request.choice +
           "' (it offers: " + offered.join(", ") + ")");
      return false;
    }
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
      const bool on = wanted == "yes" || wanted == "on" || wanted == "true";
      const bool off = wanted == "no" || wanted == "off" || wanted == "false";
      if (!on && !off) {
        Fail("option '" + request.option + "' is a check box: choose Yes or No, not '" +
             request.choice + "'");
        return false;
      }
      if (box->isChecked() != on) box->click();
      return true;
    }
    Fail("option '" + request.option + "' is a " + control->metaObject()->className() +
         ", not a list of choices");
    return false;
  }

  // Records the first failure and closes every dialog, innermost first, so exec() returns.
  void Fail(const QString& message) {
    if (error_.isEmpty()) error_ = message;
    timer_.stop();
    phase_ = Phase::kDone;
    if (QMessageBox* box = VisibleMessageBox()) {
      QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
    }
    if (QDialog* properties = FindProperties()) {
      QMetaObject::invokeMethod(properties, "reject", Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(&dialog_, "reject", Qt::QueuedConnection);
  }

  QPrintDialog& dialog_;
  const Arguments arguments_;
  std::vector<ChoiceRequest> left_for_dialog_;  // options not in the Properties dialog
  QDialog* properties_ = nullptr;
  Phase phase_ = Phase::kWaitDialog;
  QTimer timer_;
  QElapsedTimer overall_;
  QElapsedTimer phase_clock_;
  QString error_;
};

// One page of text; false when Qt cannot start or finish the job.
bool PrintPage(QPrinter& printer, QString* error) {
  QPainter painter;
  if (!painter.begin(&printer)) {
    *error = "Qt could not start the job on '" + printer.printerName() + "'";
    return false;
  }
  QFont font = painter.font();
  font.setPointSize(24);
  painter.setFont(font);
  painter.drawText(QPointF(printer.resolution(), printer.resolution()), printer.docName());
  font.setPointSize(12);
  painter.setFont(font);
  painter.drawText(QPointF(printer.resolution(), printer.resolution() * 1.5),
                   "Printed through the Qt 6 print dialog.");
  if (!painter.end() || printer.printerState() == QPrinter::Error) {
    *error = "Qt could not send the job to '" + printer.printerName() + "'";
    return false;
  }
  return true;
}

// Qt's own notes on stderr (no XDG_RUNTIME_DIR, the offscreen platform's size hints) would bury
// the one line a failure prints; QUILL_DIALOG_VERBOSE keeps them.
void DropQtNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg ||
      qEnvironmentVariableIsSet("QUILL_DIALOG_VERBOSE")) {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Without a display the offscreen platform shows the same dialogs.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  qInstallMessageHandler(DropQtNotes);
  QApplication app(argc, argv);  // takes Qt's own arguments (-platform ...) out of argv

  QString error;
  const std::optional<Arguments> arguments = ParseArguments(argc, argv, &error);
  if (!arguments) {
    PrintLine(error);
    std::fprintf(stderr,
                 "usage: quill_qt_dialog_print --printer QUEUE [--choose \"Option label=Choice "
                 "label\"]... [--billing TEXT]\n");
    return 2;
  }

  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName("Quill dialog test");
  QPrintDialog dialog(&printer);
  DialogDriver driver(dialog, *arguments);
  driver.Start();
  const int result = dialog.exec();
  if (!driver.error().isEmpty()) {
    PrintLine(driver.error());
    return 1;
  }
  if (result != QDialog::Accepted) {
    PrintLine("the print dialog closed without printing");
    return 1;
  }
  if (printer.printerName() != arguments->printer) {
    PrintLine("the dialog chose '" + printer.printerName() + "', not '" + arguments->printer + "'");
    return 1;
  }
  if (!PrintPage(printer, &error)) {
    PrintLine(error);
    return 1;
  }
  return 0;
}
