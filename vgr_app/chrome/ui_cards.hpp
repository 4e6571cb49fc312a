#pragma once
// The small widgets every details panel is built from: caption labels,
// selectable value labels and the rounded section card.
#include <QFrame>
#include <QString>

class QLabel;
class QLayout;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vgr_app {

// The section card's own style sheet.
extern const char* const CARD_STYLE;

// A word-wrapping caption label, styled as a small grey caption.
QLabel* field_label(const QString& text, QWidget* parent = nullptr);
// A word-wrapping, mouse-selectable value label that wraps instead of widening its panel.
QLabel* information_value(const QString& text = QStringLiteral("—"), QWidget* parent = nullptr);
// An empty information value ("—") with the object name tests and styles find it by.
QLabel* named_information_value(const char* object_name);

// The apply (default, amber) and reset buttons at the foot of a panel,
// stacked in a new layout the caller adds.
struct PanelButtons {
  QVBoxLayout* layout;
  QPushButton* apply;
  QPushButton* reset;
};
PanelButtons panel_buttons(const QString& apply_text, const QString& reset_text, QWidget* parent);

class SectionCard : public QFrame {
  Q_OBJECT
  Q_PROPERTY(bool is_collapsed READ is_collapsed WRITE set_collapsed)

 public:
  explicit SectionCard(const QString& title, bool collapsible = false, QWidget* parent = nullptr);

  bool is_collapsed() const;
  void set_collapsed(bool collapsed);
  void toggle_collapsed();

  // Appends a row frame with an optional upper-case caption above the content.
  QFrame* add_content(QWidget* content, const QString& caption = QString());
  QFrame* add_content(QLayout* content, const QString& caption = QString());
  QFrame* add_field(const QString& caption, QWidget* widget);
  QLabel* add_note(const QString& text);
  QLabel* add_note(QLabel* label);

  // The heading label (plain card) or the toggle button (collapsible card).
  QWidget* header() const;
  QWidget* body() const;

 private:
  QFrame* _new_row(const QString& caption, QVBoxLayout** row_layout);

  bool collapsed_{false};
  QWidget* header_{nullptr};
  QToolButton* toggle_{nullptr};
  QWidget* body_{nullptr};
  QVBoxLayout* body_layout_{nullptr};
};

}  // namespace vgr_app
