<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" name="props" tilewidth="64" tileheight="96" tilecount="3" columns="0" objectalignment="bottom">
 <tileoffset x="2" y="-3"/>
 <grid orientation="orthogonal" width="1" height="1"/>
 <tile id="0">
  <image source="prop-0.png" width="32" height="48"/>
 </tile>
 <tile id="1">
  <image source="prop-1.png" width="48" height="32"/>
 </tile>
 <tile id="2">
  <image source="prop-2.png" width="64" height="96"/>
 </tile>
</tileset>
