# Solid generation: the method table and size limits, the generators.
list(APPEND VGR_APP_CORE_SOURCES)
