# Copies the image files among FROM's fixtures into the seed folder TO (the reference
# decodes and stamps stay behind).
file(GLOB files ${FROM}/*.jpg ${FROM}/*.jpeg ${FROM}/*.bmp ${FROM}/*.png ${FROM}/*.gif ${FROM}/*.tga)
file(MAKE_DIRECTORY ${TO})
foreach(f ${files})
  file(COPY ${f} DESTINATION ${TO})
endforeach()
