# Writes the factory sample templates into a C++ source: the demo company
# ships them in its template store.
file(READ ${SAMPLE_Y} SAMPLE_Y_TEXT)
file(READ ${SAMPLE_N} SAMPLE_N_TEXT)
file(WRITE ${OUT} "// Generated from resources/app/Print_bak/*.fr3; do not edit.\n")
file(APPEND ${OUT} "namespace server {\n")
file(APPEND ${OUT} "extern const char *const kDemoTemplateWithLines;\nextern const char *const kDemoTemplateWithoutLines;\n")
file(APPEND ${OUT} "const char *const kDemoTemplateWithLines = R\"~~~(${SAMPLE_Y_TEXT})~~~\";\n")
file(APPEND ${OUT} "const char *const kDemoTemplateWithoutLines = R\"~~~(${SAMPLE_N_TEXT})~~~\";\n")
file(APPEND ${OUT} "} // namespace server\n")
