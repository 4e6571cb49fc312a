# Application shell and workspace.
list(APPEND VGR_APP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/display_file_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_directory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_slot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/live_document_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/current_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ring_inventory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/information_texts.cpp)
# The installation check's probes of OpenCASCADE and CGAL; the model tree's
# rows read the NURBS model records, which hold OpenCASCADE shapes.
list(APPEND VGR_APP_CORE_OCCT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/step_translator_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model_tree_rows.cpp)
list(APPEND VGR_APP_CORE_CGAL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/exact_kernel_check.cpp)
list(APPEND VGR_APP_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/runtime_components.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vugra_application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/application_start.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_tabs.hpp
  ${CMAKE_CURRENT_LIST_DIR}/document_tabs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace_widgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_boxes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/periodic_preview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/work_mode_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/solid_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nurbs_mode_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thickness_limit_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loading_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formula_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model_tree_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/information_card.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ring_summary_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/information_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model_tree_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp)
