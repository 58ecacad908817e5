# Writes the SQL scripts into a C++ source as raw string literals.
file(READ ${SCHEMA} SCHEMA_TEXT)
file(READ ${DEMO} DEMO_TEXT)
file(WRITE ${OUT} "// Generated from server/sql/*.sql; do not edit.\n")
file(APPEND ${OUT} "namespace server {\n")
file(APPEND ${OUT} "extern const char *const kSchemaSql;\nextern const char *const kDemoSql;\n")
file(APPEND ${OUT} "const char *const kSchemaSql = R\"~~~(${SCHEMA_TEXT})~~~\";\n")
file(APPEND ${OUT} "const char *const kDemoSql = R\"~~~(${DEMO_TEXT})~~~\";\n")
file(APPEND ${OUT} "} // namespace server\n")
