/*
 * Turns the record that TPS::smooth stores in smoothing_info into Russian text for a reader. The
 * small helpers look up one key each and give a printable fallback when the value is absent or of
 * the wrong kind, so a partial record still yields a report. format_smoothing_report collects the
 * lines in a fixed order, picks the last accepted level for the curvature figures, and joins
 * everything at the end. The record is only read.
 */
#include "vgr_v2/smoothing_report.hpp"

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "vgr_v2/number_format.hpp"
#include "vgr_v2/record_values.hpp"

namespace vgr_v2 {
namespace {

const Record* find_key(const Record& info, const char* key) { return record_value(info, key); }

std::string integer_text(const Record* value) { return record_integer_text(value); }

std::string integer_of(const Record& info, const char* key) { return integer_text(find_key(info, key)); }

// Curvature values: general form with 6 significant digits.
std::string curvature_of(const Record& record, const char* key) {
  // Zero stands in for a missing or non-numeric value, so a printed 0 does not prove that a
  // curvature was measured.
  const Record* value = find_key(record, key);
  return format_general(value && value->is_number() ? value->get<double>() : 0.0, 6);
}

bool flag_of(const Record& info, const char* key) {
  const Record* value = find_key(info, key);
  // Only a real boolean true counts; a number 1 or the string "true" gives false.
  return value && value->is_boolean() && value->get<bool>();
}

std::string stop_reason_text(const Record& info) {
  // The keys must match the stop_reason strings assigned in _optimize_level. A code without an
  // entry here is printed raw.
  static const std::map<std::string, std::string> texts{
      {"curvature_converged", "достигнут минимум средней |H|"},
      {"local_curvature_not_improved", "следующий шаг повышает среднюю |H|"},
      {"faceting_relief_converged", "устранение фасеточности достигло безопасного предела"},
      {"no_movable_vertices", "нет вершин для перемещения"},
      {"no_error_region", "не найдены зоны с заметной ошибкой"},
      {"safety_limit", "сработал защитный предел"},
  };
  const Record* value = find_key(info, "stop_reason");
  std::string key;
  if (value) key = value->is_string() ? value->get<std::string>() : value->dump();
  if (key.empty()) return "не указана";
  const auto it = texts.find(key);
  return it != texts.end() ? it->second : key;
}

}  // namespace

std::string format_smoothing_report(const Record& info, std::optional<double> elapsed_seconds) {
  std::vector<std::string> lines;
  lines.push_back("Сглаживание VGR V2 завершено.");
  if (elapsed_seconds) lines.push_back("Время: " + format_fixed(*elapsed_seconds, 3) + " с");
  lines.push_back("Принято шагов: " + integer_of(info, "accepted_steps"));
  // The pointer is tested, not the value: a stored 0 prints as 0, and only a record without this
  // key falls back to counting all accepted steps.
  const Record* mean_steps = find_key(info, "mean_reduction_steps");
  lines.push_back("Из них с уменьшением средней |H|: " +
                  (mean_steps ? integer_text(mean_steps) : integer_of(info, "accepted_steps")));
  lines.push_back("Шагов устранения фасеточности: " + integer_of(info, "faceting_relief_steps"));
  lines.push_back("Разбиений: " + integer_of(info, "subdivisions"));
  lines.push_back("Рабочая периодическая сетка: " + integer_of(info, "working_periodic_vertices") + " вершин, " +
                  integer_of(info, "working_faces") + " треугольников");
  const Record* levels = find_key(info, "levels");
  const Record* last = nullptr;
  if (levels && levels->is_array()) {
    // A later accepted level replaces an earlier one. If level 0 is accepted and level 1 took 0
    // steps, its flag is false and level 0 stays. The pointer refers into `info`, so nothing is
    // copied.
    for (const auto& level : *levels) {
      if (flag_of(level, "accepted")) last = &level;
    }
  }
  if (last) {
    // Both ends of the arrow come from the same level, since refinement changes the mesh and
    // curvatures are not comparable across levels.
    lines.push_back("Средняя |H| на последнем принятом уровне: " +
                    curvature_of(*last, "initial_absolute_mean_curvature") + " -> " +
                    curvature_of(*last, "final_absolute_mean_curvature"));
    lines.push_back("RMS-кривизна на последнем принятом уровне: " + curvature_of(*last, "initial_rms_curvature") +
                    " -> " + curvature_of(*last, "final_rms_curvature"));
  }
  lines.push_back("Остановка: " + stop_reason_text(info));
  lines.push_back("Периодические рёбра: " + (flag_of(info, "all_periodic_edges_manifold")
                                                  ? std::string("все согласованы")
                                                  : "несогласованных — " + integer_of(info, "unmatched_periodic_edges")));
  // The std::string wraps the whole choice because two string literals cannot be added with +.
  lines.push_back("Границы результата: " + std::string(flag_of(info, "output_clipped_to_centered_cell")
                                                            ? "совпадают с центрированной ячейкой"
                                                            : "выходят за пределы центрированной ячейки"));
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace vgr_v2
