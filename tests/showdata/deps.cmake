target_link_libraries(${target} PRIVATE glimsa_showdata_lib)
