#pragma once
// The Info page: the file, geometry, topology and curvature cards with the
// ring summary between Geometry and Topology.
#include <QWidget>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QLabel;

namespace vgr_app {

class RingSummaryWidget;

class InformationPage : public QWidget {
  Q_OBJECT

 public:
  explicit InformationPage(QWidget* parent = nullptr);

  // Every value of `texts` into its label; an empty value shows "—".
  void set_values(const std::vector<std::pair<std::string, std::string>>& texts);
  // Every value "—" and the ring summary cleared.
  void clear();

  std::map<std::string, QLabel*> info_labels;
  RingSummaryWidget* ring_summary = nullptr;
};

}  // namespace vgr_app
