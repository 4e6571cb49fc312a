/*
 * Builds the text by reading figures from the record under fixed keys and appending one labelled
 * line after another. Measurements go through number_of, which turns an absent or non-numeric
 * value into 0.0 so that a partial record still gives a whole report, and then through the fixed
 * or general formatter. Counts are passed as raw record values to record_integer_text, and
 * stop_text turns the stop code into a phrase.
 */
#include "vgr_v2/minimal_surface_report.hpp"

#include <map>

#include "vgr_v2/number_format.hpp"
#include "vgr_v2/record_values.hpp"

namespace vgr_v2 {
namespace {

double number_of(const Record& record, const char* key) {
  const Record* value = record_value(record, key);
  return value && value->is_number() ? value->get<double>() : 0.0;
}

// Six significant digits: 1234567.0 gives 1.23457e+06, while 0.5 stays 0.5.
std::string general_of(const Record& record, const char* key) { return format_general(number_of(record, key), 6); }

std::string stop_text(const Record& record) {
  static const std::map<std::string, std::string> texts{
      {"area_converged", "изменение площади ниже допуска"},
      {"iteration_limit", "достигнут предел итераций"},
      {"step_not_improving", "шаг больше не уменьшает площадь"},
      {"no_faces", "нет треугольников"},
  };
  const Record* value = record_value(record, "stop_reason");
  if (!value || !value->is_string() || value->get<std::string>().empty()) return "не указана";
  // A code without an entry in the table is printed as it stands, so a new stop code shows up raw
  // until a phrase is added here.
  const auto found = texts.find(value->get<std::string>());
  return found != texts.end() ? found->second : value->get<std::string>();
}

}  // namespace

std::string format_minimal_surface_report(const Record& record) {
  std::string text = "Уточнение до минимальной поверхности завершено.";
  text += "\nВремя: " + format_fixed(number_of(record, "elapsed_seconds"), 3) + " с";
  text += "\nИтераций: " + record_integer_text(record_value(record, "iterations")) +
          ", разбиений: " + record_integer_text(record_value(record, "subdivisions")) +
          ", перестановок рёбер: " + record_integer_text(record_value(record, "edge_flips"));
  text += "\nПлощадь: " + general_of(record, "area_before") + " -> " + general_of(record, "area_after");
  text += "\nСредняя |H|: " + general_of(record, "mean_absolute_curvature_before") + " -> " +
          general_of(record, "mean_absolute_curvature_after");
  text += "\nМаксимальная |H|: " + general_of(record, "max_absolute_curvature_before") + " -> " +
          general_of(record, "max_absolute_curvature_after");
  text += "\nИзменение объёма: " + general_of(record, "volume_difference");
  text += "\nРабочая периодическая сетка: " + record_integer_text(record_value(record, "working_periodic_vertices")) +
          " вершин, " + record_integer_text(record_value(record, "working_faces")) + " треугольников";
  // This number serves only for the comparison with zero; the printed count is taken from the
  // record again. An absent value reads as 0.0 and so selects the first phrase.
  const double unmatched = number_of(record, "unmatched_periodic_edges");
  text += "\nПериодические рёбра: " + (unmatched == 0.0 ? std::string("все согласованы")
                                                          : "несогласованных — " +
                                                                record_integer_text(record_value(
                                                                    record, "unmatched_periodic_edges")));
  text += "\nОстановка: " + stop_text(record);
  return text;
}

}  // namespace vgr_v2
