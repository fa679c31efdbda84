# Tests of the readers on hostile documents and of the runner under pressure, with the
# demonstration suites that the runner's tests start as child processes.
