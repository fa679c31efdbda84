# The one command-line reader of both programs: option tables read into a target, one wording per
# fault, the usage line of a table.
add_library(admin_cli_command_line STATIC src/command_line/command_line.cpp)
target_link_libraries(admin_cli_command_line PUBLIC admin_cli_json)
admin_cli_warnings(admin_cli_command_line)
