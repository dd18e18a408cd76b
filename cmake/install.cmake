# What `cmake --install` puts where.
install(TARGETS varniko RUNTIME DESTINATION ${VARNIKO_GAMESDIR})
install(FILES varniko.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
