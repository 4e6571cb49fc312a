#pragma once
// A card of caption and value rows on the Info page.
#include <QFrame>
#include <QString>
#include <map>
#include <string>
#include <vector>

class QLabel;

namespace vgr_app {

struct InformationField;

class InformationCard : public QFrame {
  Q_OBJECT

 public:
  InformationCard(const QString& title, const std::vector<InformationField>& fields, QWidget* parent = nullptr);

  // Field key to its value label (initially "—").
  std::map<std::string, QLabel*> value_labels;
};

}  // namespace vgr_app
