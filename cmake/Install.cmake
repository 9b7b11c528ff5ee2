# What `cmake --install` and the Debian package put where.
#
# The user's programs go to the binaries folder. The filter and the backend go to CUPS' own
# program folder, which is "lib/cups" under the prefix on every Debian system whatever the
# multiarch library folder is (cupsd looks there, not in lib/<triplet>). The stand-in job-properties
# module is a test part and is never installed.
include(GNUInstallDirs)

set(QUILL_CUPS_SERVERBIN lib/cups)

install(TARGETS quill_command RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET quill_panel_app)
  install(TARGETS quill_panel_app RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS quill_cqf RUNTIME DESTINATION ${QUILL_CUPS_SERVERBIN}/filter)
# The backend is installed under the scheme it serves ("quill:ipp://..."). Mode 0755: cupsd runs
# a backend that others may execute as lp, as it runs the network backends this one hands the job
# to; a backend without those bits (0700) would run as root, which it does not need.
install(PROGRAMS $<TARGET_FILE:quill_backend> DESTINATION ${QUILL_CUPS_SERVERBIN}/backend
        RENAME quill
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                    WORLD_EXECUTE)
# A renamed program is not a target to the install step, so it is stripped here when the others are.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\"
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUILL_CUPS_SERVERBIN}/backend/quill\")
  endif()")

# The sample a new installation can try its first queue with. The demonstration keys are public
# (derived from a published seed): they are kept here as an example of the file's form and must
# never be copied to /etc/quill/keys on a system that prints real jobs.
install(FILES ${PROJECT_SOURCE_DIR}/examples/QuillSample.ppd ${PROJECT_SOURCE_DIR}/examples/QuillSample.ps
        ${PROJECT_SOURCE_DIR}/examples/demo-keys
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quill/examples)

# Manual pages, written in scdoc next to the code (doc/man), made at build time when scdoc is there.
find_program(QUILL_SCDOC scdoc)
file(GLOB QUILL_MAN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/man/*.scd)
if(QUILL_SCDOC AND QUILL_MAN_SOURCES)
  # scdoc dates a page by SOURCE_DATE_EPOCH when set: the date of the last commit, so that the
  # same sources make the same pages.
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE quill_source_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(quill_scdoc_env)
  if(quill_source_date)
    set(quill_scdoc_env SOURCE_DATE_EPOCH=${quill_source_date})
  endif()
  set(quill_man_pages)
  foreach(source IN LISTS QUILL_MAN_SOURCES)
    get_filename_component(page ${source} NAME_WLE)  # quill.1
    string(REGEX MATCH "[0-9]$" section ${page})
    set(output ${PROJECT_BINARY_DIR}/doc/man/${page}.gz)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc/man
      COMMAND ${CMAKE_COMMAND} -E env ${quill_scdoc_env}
              sh -c "'${QUILL_SCDOC}' < '${source}' | gzip -9n > '${output}'"
      DEPENDS ${source}
      COMMENT "Manual page ${page}"
      VERBATIM)
    list(APPEND quill_man_pages ${output})
    install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
  add_custom_target(quill_man_pages ALL DEPENDS ${quill_man_pages})
elseif(QUILL_MAN_SOURCES)
  message(STATUS "scdoc not found: the manual pages are not made")
endif()

set(QUILL_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${QUILL_PACKAGING}/bash-completion/quill
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions OPTIONAL)
if(TARGET quill_panel_app)
  install(FILES ${QUILL_PACKAGING}/desktop/org.quill.Panel.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications OPTIONAL)
  install(FILES ${QUILL_PACKAGING}/icons/org.quill.Panel.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps OPTIONAL)
  install(FILES ${QUILL_PACKAGING}/metainfo/org.quill.Panel.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo OPTIONAL)
endif()
