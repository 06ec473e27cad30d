# qm_signature_resources(target MODULE_NAME): adds the five module-signature
# resources, generated for that module, to a win32 target.
set(QM_SIGRES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/make_signature_resources.py)
set(QM_SIGRES_RC_IN ${CMAKE_CURRENT_LIST_DIR}/signature_resources.rc.in)
find_package(Python3 COMPONENTS Interpreter REQUIRED)

function(qm_signature_resources target module)
  set(SIGRES_DIR ${CMAKE_CURRENT_BINARY_DIR}/sigres_${module})
  set(bins ${SIGRES_DIR}/ca.bin ${SIGRES_DIR}/signer.bin ${SIGRES_DIR}/sig.bin
    ${SIGRES_DIR}/sig2.bin ${SIGRES_DIR}/depend.bin)
  add_custom_command(OUTPUT ${bins}
    COMMAND ${Python3_EXECUTABLE} ${QM_SIGRES_SCRIPT} ${module} ${SIGRES_DIR}
    DEPENDS ${QM_SIGRES_SCRIPT} VERBATIM)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${module}_signature.rc)
  configure_file(${QM_SIGRES_RC_IN} ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${bins}")
  target_sources(${target} PRIVATE ${rc})
endfunction()
