# dravelin_install_bundle(TARGET BUNDLE FOLDER DEPENDENCY): a target that replaces FOLDER/<bundle's name> with
# a copy of the built BUNDLE (where hosts look for it), once DEPENDENCY is built.
function(dravelin_install_bundle target bundle folder dependency)
  get_filename_component(name ${bundle} NAME)
  add_custom_target(${target}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${folder}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${bundle} ${folder}/${name}
    DEPENDS ${dependency}
    COMMENT "Installing ${name} into ${folder}"
    VERBATIM)
endfunction()
