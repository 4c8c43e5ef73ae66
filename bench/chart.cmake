dmm_add_bench(chart_bench chart_bench.cpp)
