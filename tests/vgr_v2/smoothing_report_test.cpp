/*
 * Checks the Russian text that format_smoothing_report builds from a smoothing record. The records
 * are written by hand, so no surface is smoothed here, and the comparison covers either the whole
 * text or one whole line of it. The cases go from a full record, through one with few fields, to
 * the wording of the stop reasons.
 */
#include "vgr_v2/smoothing_report.hpp"

#include <gtest/gtest.h>

namespace vgr_v2 {
namespace {

TEST(SmoothingReport, FullRecord) {
  // The last level is rejected, so the report must take its curvatures from the second one. The
  // magnitudes of that level also pin the number format to six significant digits: 1234567.0
  // prints as 1.23457e+06 and 0.123456789 as 0.123457.
  const Record info = Record::parse(R"({
    "algorithm": "periodic_adaptive_vgr_v2", "subdivisions": 3, "accepted_steps": 42,
    "mean_reduction_steps": 40, "faceting_relief_steps": 2, "working_periodic_vertices": 6200,
    "working_faces": 12400, "stop_reason": "curvature_converged", "unmatched_periodic_edges": 0,
    "all_periodic_edges_manifold": true, "output_clipped_to_centered_cell": true,
    "levels": [
      {"initial_absolute_mean_curvature": 0.5, "final_absolute_mean_curvature": 0.25,
       "initial_rms_curvature": 0.75, "final_rms_curvature": 0.3, "accepted": true},
      {"initial_absolute_mean_curvature": 0.123456789, "final_absolute_mean_curvature": 0.0123456789,
       "initial_rms_curvature": 1234567.0, "final_rms_curvature": 1.0e-7, "accepted": true},
      {"initial_absolute_mean_curvature": 9.0, "final_absolute_mean_curvature": 9.0,
       "initial_rms_curvature": 9.0, "final_rms_curvature": 9.0, "accepted": false}]})");
  EXPECT_EQ(format_smoothing_report(info, 1.23456),
            "Сглаживание VGR V2 завершено.\n"
            "Время: 1.235 с\n"
            "Принято шагов: 42\n"
            "Из них с уменьшением средней |H|: 40\n"
            "Шагов устранения фасеточности: 2\n"
            "Разбиений: 3\n"
            "Рабочая периодическая сетка: 6200 вершин, 12400 треугольников\n"
            "Средняя |H| на последнем принятом уровне: 0.123457 -> 0.0123457\n"
            "RMS-кривизна на последнем принятом уровне: 1.23457e+06 -> 1e-07\n"
            "Остановка: достигнут минимум средней |H|\n"
            "Периодические рёбра: все согласованы\n"
            "Границы результата: совпадают с центрированной ячейкой");
}

TEST(SmoothingReport, IncompleteRecordUsesDefaults) {
  // Without mean_reduction_steps the report repeats accepted_steps, here 7, while the other absent
  // counts print as 0. The time line is dropped when no duration is passed, and the two curvature
  // lines when there are no levels.
  const Record info = Record::parse(R"({"accepted_steps": 7, "stop_reason": "", "unmatched_periodic_edges": 3})");
  EXPECT_EQ(format_smoothing_report(info),
            "Сглаживание VGR V2 завершено.\n"
            "Принято шагов: 7\n"
            "Из них с уменьшением средней |H|: 7\n"
            "Шагов устранения фасеточности: 0\n"
            "Разбиений: 0\n"
            "Рабочая периодическая сетка: 0 вершин, 0 треугольников\n"
            "Остановка: не указана\n"
            "Периодические рёбра: несогласованных — 3\n"
            "Границы результата: выходят за пределы центрированной ячейки");
}

TEST(SmoothingReport, StopReasonTexts) {
  // The last pair shows the fallback: a key without a text of its own is printed as it stands.
  const std::vector<std::pair<std::string, std::string>> reasons = {
      {"curvature_converged", "достигнут минимум средней |H|"},
      {"local_curvature_not_improved", "следующий шаг повышает среднюю |H|"},
      {"faceting_relief_converged", "устранение фасеточности достигло безопасного предела"},
      {"no_movable_vertices", "нет вершин для перемещения"},
      {"no_error_region", "не найдены зоны с заметной ошибкой"},
      {"safety_limit", "сработал защитный предел"},
      {"something_else", "something_else"}};
  for (const auto& [key, text] : reasons) {
    const std::string report = format_smoothing_report(Record{{"stop_reason", key}});
    // The newlines on both sides make this a match of the whole line, so a longer text that merely
    // contains the reason would fail.
    EXPECT_NE(report.find("\nОстановка: " + text + "\n"), std::string::npos) << key;
  }
  EXPECT_NE(format_smoothing_report(Record::object()).find("\nОстановка: не указана\n"), std::string::npos);
}

}  // namespace
}  // namespace vgr_v2
