# Joins text files into one, in the order given:
#   cmake -DOUTPUT=<file> -DINPUTS=<file;file;...> -P ConcatFiles.cmake
set(text "")
foreach(input IN LISTS INPUTS)
  file(READ "${input}" part)
  string(APPEND text "${part}")
endforeach()
file(WRITE "${OUTPUT}" "${text}")
