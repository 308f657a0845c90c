# The web server's benchmarks; scripts/bench-http.sh runs them beside nginx.
add_executable(bench_http_server bench_http_server.cpp)
target_link_libraries(bench_http_server PRIVATE camvela_web camvela_options)
add_executable(bench_http_clients bench_http_clients.cpp)
target_link_libraries(bench_http_clients PRIVATE camvela_options Qt5::Core Qt5::Network)
add_executable(bench_cam_control bench_cam_control.cpp)
target_link_libraries(bench_cam_control PRIVATE camvela_camera camvela_camsim camvela_options)
